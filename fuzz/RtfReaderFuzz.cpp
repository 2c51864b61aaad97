// Feeds arbitrary bytes to the report window's RTF reader, as a file the user
// opens, then writes the document it built and reads that back: the writer's
// RTF must always read. "Not a rich text (RTF) file" is expected; anything
// else is a finding. Runs without a display (offscreen).
#include "base/Errors.h"
#include "gui/Rtf.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray rtf(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument doc;
    try {
        ovalis::gui::RtfToDocument(rtf, doc);
    } catch (const ovalis::FileError&) {
        return 0;
    }
    QTextDocument again;
    ovalis::gui::RtfToDocument(ovalis::gui::DocumentToRtf(doc), again);
    return 0;
}
