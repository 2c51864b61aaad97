// The web shell: the core's workspace inside the page's Web Worker. The
// worker (worker.js) calls the functions at the end, one command at a
// time; everything the workspace shows (report lines, status, gauge, the
// enabled commands, errors, the plot, saved files) goes back through the
// worker's hooks (`ovalisHooks`), which post it to the page.
#include "PageCanvas.h"

#include "base/DateTimeFormats.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/Settings.h"
#include "plot/DistancePlot.h"
#include "plot/DotIndex.h"
#include "plot/DotSteps.h"
#include "plot/PlotOptions.h"
#include "report/ReportHeader.h"
#include "workspace/PlotInputs.h"
#include "workspace/Workspace.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ovalis;
using web::PageCanvas;

// What a text hook carries; worker.js names them alike.
enum class TextKind : int {
    Report = 0,
    Heading = 1,
    Status = 2,
    DataLabel = 3,
    DataSummary = 4,
    Error = 5,
    DotDescription = 6,
    PlotOptions = 7,
    ReferenceLabel = 8,
};

// What a state hook carries, with its two numbers.
enum class StateKind : int {
    Gauge = 0,            // visible, percent
    Enabled = 1,          // command, enabled
    ReferenceVisible = 2, // visible
    ScalingMark = 3,      // method
    ProjectionMark = 4,   // method
    DecimalMark = 5,      // character
    ClosePlot = 6,
    OutOfMemory = 7,
    DotPixel = 8,         // x, y of the dot a key stepped to
};

// clang-format off
EM_JS(void, hookText, (int kind, const char* text, int length), {
    ovalisHooks.text(kind, HEAPU8.slice(text, text + length));
});
EM_JS(void, hookState, (int kind, int a, int b), {
    ovalisHooks.state(kind, a, b);
});
EM_JS(void, hookMeasure, (const char* text, int length, int points, int* extent), {
    const size = ovalisHooks.measure(HEAPU8.slice(text, text + length), points);
    HEAP32[extent >> 2] = size[0];
    HEAP32[(extent >> 2) + 1] = size[1];
});
EM_JS(void, hookPlot, (const int* ops, int count, const char* texts, const int* ends, int textCount,
                       int width, int height), {
    ovalisHooks.plot(HEAP32.slice(ops >> 2, (ops >> 2) + count), HEAPU8.slice(texts, texts + (textCount ? HEAP32[(ends >> 2) + textCount - 1] : 0)),
                     HEAP32.slice(ends >> 2, (ends >> 2) + textCount), width, height);
});
// clang-format on

void sendText(TextKind kind, const std::string& text)
{
    hookText(static_cast<int>(kind), text.data(), static_cast<int>(text.size()));
}

void sendState(StateKind kind, int a = 0, int b = 0)
{
    hookState(static_cast<int>(kind), a, b);
}

void report(const std::string& line)
{
    if (const std::optional<std::string> heading = ReportHeading(line))
        sendText(TextKind::Heading, *heading);
    else
        sendText(TextKind::Report, line);
}

class PageDisplay : public StatusDisplay {
public:
    void ShowGauge(bool visible) override
    {
        visible_ = visible;
        sendState(StateKind::Gauge, visible_, percent_);
    }
    void SetGaugePosition(int percent) override
    {
        percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
        if (percent == percent_)
            return;
        percent_ = percent;
        sendState(StateKind::Gauge, visible_, percent_);
    }
    void SetDataLabel(const std::string& text) override { sendText(TextKind::DataLabel, text); }
    void SetDataSummary(const std::string& text) override { sendText(TextKind::DataSummary, text); }
    void SetStatusText(const std::string& text) override { sendText(TextKind::Status, text); }
    void SetCommandEnabled(WorkspaceCommand command, bool enabled) override
    {
        sendState(StateKind::Enabled, static_cast<int>(command), enabled);
    }
    void SetReferenceButtonVisible(bool visible) override { sendState(StateKind::ReferenceVisible, visible); }
    void SetScalingMark(ScalingMethod marked) override { sendState(StateKind::ScalingMark, static_cast<int>(marked)); }
    void SetProjectionMark(ProjectionMethod marked) override
    {
        sendState(StateKind::ProjectionMark, static_cast<int>(marked));
    }
    void SetDecimalMark(char decimal) override { sendState(StateKind::DecimalMark, decimal); }
    void ClosePlotWindow() override { sendState(StateKind::ClosePlot); }

private:
    bool visible_ = false;
    int percent_ = -1;
};

// Errors as ovalis-cli shows them, in the page's error area.
class PagePlatform : public Platform {
public:
    void ErrorBox(const std::string& message) override { sendText(TextKind::Error, message); }
    void ErrorBoxAt(const std::string& message, const ErrorPlace& place) override
    {
        sendText(TextKind::Error, PlacedMessage(message, place));
    }
};

TextExtent measure(const std::string& text, std::int32_t points)
{
    int extent[2] = {0, 0};
    hookMeasure(text.data(), static_cast<int>(text.size()), points, extent);
    return {extent[0], extent[1]};
}

struct Shell {
    PageDisplay display;
    PagePlatform platform;
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<TOptionsOrd> options;
    DotIndex dots;
    bool drawn = false; // dots describe the plot the page shows
    bool toReference = false; // the mode of that plot
    std::optional<DotPair> named; // the dot named last, where a key steps from
};

Shell& shell()
{
    static Shell s;
    return s;
}

// Runs one command of the page; an error it raises ends up in the page's
// error area, as ovalis-cli would print it.
template <class Command>
void run(Command&& command)
{
    try {
        command();
    } catch (const Error& e) {
        sendText(TextKind::Error, PlacedMessage(e.what(), e.Place()));
    } catch (const std::bad_alloc&) {
        sendText(TextKind::Error, kOutOfMemory);
        sendState(StateKind::OutOfMemory);
    } catch (const std::length_error&) { // a store larger than the address space
        sendText(TextKind::Error, kOutOfMemory);
        sendState(StateKind::OutOfMemory);
    }
}

void sendPlotOptions()
{
    const TOptionsOrd& o = *shell().options;
    sendText(TextKind::PlotOptions,
             Format("xMargin=%d\nyMargin=%d\nRadius=%d\nPointColor=%d\nLabelPoints=%d\nLabelSize=%d\n"
                    "PointFill=%d\nAxesWidth=%d\nAxesStyle=%d\nAxesColor=%d\nBackgroundColor=%d\n"
                    "AxisNumbers=%d\nEqualAspect=%d\nDensityColors=%d",
                    {o.xMargin, o.yMargin, o.radius, o.PointColor, int{o.LabelPoints}, o.LabelSize, int{o.PointFill},
                     o.AxesWidth, int{o.AxesStyle}, o.AxesColor, o.BackgroundColor, int{o.AxisNumbers},
                     int{o.EqualAspect}, int{o.DensityColors}}));
}

// The plot options of the settings file; its defaults when they do not read.
// Stored values that are not used (these or the decimal character read
// before) are named in the error area as warnings.
void loadPlotOptions()
{
    Shell& s = shell();
    try {
        s.options = std::make_unique<TOptionsOrd>(kPlotSection);
    } catch (const Error& e) {
        sendText(TextKind::Error, PlacedMessage(e.what(), e.Place()));
        s.options = std::make_unique<TOptionsOrd>(std::string());
        s.options->name = kPlotSection;
    }
    for (const SettingsWarning& w : TakeSettingsWarnings())
        sendText(TextKind::Error, PlacedMessage("Warning: " + w.message, w.place));
    sendPlotOptions();
}

// The reference the next compute fits to, or that there is none: a refused
// file's "Reference file: ..." line stays in the report.
void sendReferenceLabel()
{
    const Workspace& ws = *shell().ws;
    sendText(TextKind::ReferenceLabel,
             ws.Reference ? ExtractFileName(ws.ReferenceFileName) : std::string("no reference loaded"));
}

void reportHeader()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (const std::string& line : ReportHeader(local))
        report(line);
}

} // namespace

extern "C" {

// Starts the shell on the settings file at iniPath (made when missing): the
// decimal character and plot options it holds, the workspace, the report's
// header.
EMSCRIPTEN_KEEPALIVE void ovalis_start(const char* iniPath)
{
    Shell& s = shell();
    SetPlatform(&s.platform);
    OpenIniFileAt(iniPath);
    ApplyNumberFormats();
    // The header's date shows a four-digit year, as in the desktop report.
    WidenShortDateFormat();
    s.ws = std::make_unique<Workspace>(s.display, report);
    // No thread can be started here; the results are the same for any number.
    s.ws->ThreadCount = 1;
    s.ws->ShowDecimalMark();
    loadPlotOptions();
    reportHeader();
    sendReferenceLabel();
}

// Runs a small compute on the data file at path out of sight: the engine
// compiles code quickly at first and fully only once it has run a while,
// so the user's first compute then runs the reader, the superimposition and
// the pair loops at full speed.
EMSCRIPTEN_KEEPALIVE void ovalis_warm_up(const char* path)
{
    StatusDisplay silent;
    Platform quiet;
    Platform* const before = SetPlatform(&quiet);
    DecimalScope period('.');
    try {
        Workspace ws(silent, {});
        ws.ThreadCount = 1;
        ws.do_data(path);
        ws.ComputeBtnClick();
    } catch (...) {
        // Nothing the user asked for failed.
    }
    SetPlatform(before);
}

EMSCRIPTEN_KEEPALIVE void ovalis_report_header()
{
    reportHeader();
}

// Opens the files named in paths (one per line) as one sample, in that
// order, in the form named (landmark, matrix, table, morphologika, slicer;
// empty: each file's extension chooses).
EMSCRIPTEN_KEEPALIVE void ovalis_open_data(const char* paths, const char* form)
{
    std::vector<std::string> files;
    std::string_view rest(paths);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > 0)
            files.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    Workspace& ws = *shell().ws;
    ws.Reading.form = DataFormNamed(form);
    run([&] { ws.OpenDataFiles(files); });
    sendReferenceLabel();
}

// Reads the file at path as the reference, in the form named as for
// ovalis_open_data.
EMSCRIPTEN_KEEPALIVE void ovalis_open_reference(const char* path, const char* form)
{
    run([&] { shell().ws->LoadReference(path, DataFormNamed(form)); });
    sendReferenceLabel();
}

// Alt+R on the "Data" button: shows or hides "Reference".
EMSCRIPTEN_KEEPALIVE void ovalis_toggle_reference_mode()
{
    constexpr int kKeyR = 82;
    shell().ws->DataBtnKeyDown(kKeyR, true);
}

EMSCRIPTEN_KEEPALIVE void ovalis_select_scaling(int method)
{
    shell().ws->SelectScaling(static_cast<ScalingMethod>(method));
}

EMSCRIPTEN_KEEPALIVE void ovalis_select_projection(int method)
{
    shell().ws->SelectProjection(static_cast<ProjectionMethod>(method));
}

EMSCRIPTEN_KEEPALIVE void ovalis_select_decimal(int decimal)
{
    if (decimal == ',')
        shell().ws->DecimalCommaMnuClick();
    else
        shell().ws->DecimalPeriodMnuClick();
}

EMSCRIPTEN_KEEPALIVE void ovalis_compute()
{
    Shell& s = shell();
    s.drawn = false;
    run([&] { s.ws->ComputeBtnClick(); });
    // A generalized fit lets go of the reference.
    sendReferenceLabel();
}

// The page's Cancel ended the worker of a compute; this one, given the inputs
// again, says so in the report.
EMSCRIPTEN_KEEPALIVE void ovalis_report_cancelled(const char* what)
{
    run([&] { shell().ws->ReportCancelled(what); });
}

// One of the seven save commands (WorkspaceCommand order) to path.
EMSCRIPTEN_KEEPALIVE void ovalis_save(int command, const char* path)
{
    using Save = void (Workspace::*)(const std::string&);
    Save save = nullptr;
    switch (static_cast<WorkspaceCommand>(command)) {
    case WorkspaceCommand::SaveAlignedSpecimens: save = &Workspace::SaveAlignedSpecimens; break;
    case WorkspaceCommand::SaveCentroidSize: save = &Workspace::SaveCentroidSizes; break;
    case WorkspaceCommand::SaveConsensus: save = &Workspace::SaveConsensus; break;
    case WorkspaceCommand::SaveProcrustesDistances: save = &Workspace::SaveProcrustesDistances; break;
    case WorkspaceCommand::SaveTangentDistances: save = &Workspace::SaveTangentDistances; break;
    case WorkspaceCommand::SaveProcrustesDToReference: save = &Workspace::SaveProcrustesDToReference; break;
    case WorkspaceCommand::SaveTangentDToReference: save = &Workspace::SaveTangentDToReference; break;
    default: return;
    }
    run([&] { (shell().ws.get()->*save)(path); });
}

// A plot option, by its key in the settings file; the options are read
// again from there, and kept.
EMSCRIPTEN_KEEPALIVE void ovalis_set_plot_option(const char* key, const char* value)
{
    IniWriteString(kPlotSection, key, value);
    loadPlotOptions();
}

// "Plot defaults": the options' section erased, every option its default.
EMSCRIPTEN_KEEPALIVE void ovalis_plot_defaults()
{
    if (TIniFile* ini = IniFile())
        ini->EraseSection(kPlotSection);
    loadPlotOptions();
}

// Draws the plot for a width x height canvas and hands the drawing to the
// page; the dots' pixels are kept for ovalis_describe_dot.
EMSCRIPTEN_KEEPALIVE void ovalis_draw(int width, int height, int equalScales, int toReference)
{
    Shell& s = shell();
    s.drawn = false;
    run([&] {
        if (!DrawablePictureSize(width, height))
            throw ElmkException(TooLargePictureMessage(width, height));
        PageCanvas canvas(measure);
        const PlotExtent extent = DrawDistancePlot(canvas, width, height, *s.options, PlotInputsOf(*s.ws),
                                                   PlotMode{equalScales != 0, toReference != 0}, &s.dots);
        s.drawn = true;
        s.toReference = toReference != 0;
        std::string texts;
        std::vector<int> ends;
        for (const std::string& t : canvas.Texts()) {
            texts += t;
            ends.push_back(static_cast<int>(texts.size()));
        }
        hookPlot(canvas.Ops().data(), static_cast<int>(canvas.Ops().size()), texts.data(), ends.data(),
                 static_cast<int>(ends.size()), extent.ActualWidth, extent.ActualHeight);
    });
}

// What lies under pixel (x, y) of the last plot: the pair or specimen and
// its distances, one line each; nothing when no dot is there.
EMSCRIPTEN_KEEPALIVE void ovalis_describe_dot(int x, int y)
{
    Shell& s = shell();
    std::string text;
    if (s.drawn)
        if (const std::optional<DotIndex::Dot> dot = s.dots.DotAt(x, y)) {
            s.named = DotPair{dot->i, dot->j};
            for (const std::string& line : DescribeDot(PlotInputsOf(*s.ws), *dot))
                text += (text.empty() ? "" : "\n") + line;
        }
    sendText(TextKind::DotDescription, text);
}

// A key on the plot (DotStep order): the dot it steps to from the one named
// last, its pixel and what it is; nothing when the plot has no dot.
EMSCRIPTEN_KEEPALIVE void ovalis_step_dot(int step)
{
    Shell& s = shell();
    std::string text;
    std::optional<DotIndex::Dot> to;
    if (s.drawn) {
        const PlotInputs inputs = PlotInputsOf(*s.ws);
        std::optional<DotPair> from = s.named;
        if (from && ((from->second == 0) != s.toReference || from->first > inputs.SpecimenCount))
            from.reset();
        if (const std::optional<DotPair> pair
            = SteppedDot(static_cast<DotStep>(step), from, inputs.SpecimenCount, s.toReference)) {
            to = DotIndex::Dot{pair->first, pair->second, -1, -1, 1};
            try {
                if (const auto distances = DotDistances(inputs, pair->first, pair->second)) {
                    const Ticoords p = DataToPixel(*s.options, distances->first, distances->second);
                    to->x = p.x;
                    to->y = p.y;
                    // The company it has on its pixel, as the pointer would find it.
                    if (const auto there = s.dots.DotAt(p.x, p.y); there && there->x == p.x && there->y == p.y)
                        to->count = there->count;
                }
            } catch (const std::exception&) {
                // A value the drawing could not place: named, without a place.
            }
            s.named = pair;
            for (const std::string& line : DescribeDot(inputs, *to))
                text += (text.empty() ? "" : "\n") + line;
        }
    }
    sendState(StateKind::DotPixel, to ? to->x : -1, to ? to->y : -1);
    sendText(TextKind::DotDescription, text);
}

} // extern "C"
