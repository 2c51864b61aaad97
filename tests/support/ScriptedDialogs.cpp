/*
 * Implements dialogs driven by a script: tests queue answers in advance, and each dialog call
 * takes the front one through take. Every dialog method builds a Request, asks take for an answer
 * of its kind, records whether it got one and returns the answered value, or a cancellation when
 * none fits. An answer is used up even when it does not fit, so one misplaced answer cancels that
 * dialog and shifts every later answer by one. ErrorBox and OpenUrl never touch the queue. Clear
 * resets the queue, the record and the OpenUrl result.
 */
#include "ScriptedDialogs.h"

#include <QFileInfo>
#include <QPrinter>

#include <algorithm>

namespace ovalis::gui {

void ScriptedDialogs::AnswerOpenFile(const QString& path, int filterIndex)
{
    answers_.push_back({Kind::OpenFile, path, filterIndex, {}, {}});
}

void ScriptedDialogs::AnswerOpenFiles(const QStringList& paths, int filterIndex)
{
    // An empty list stores an empty text, since value(0) then yields a default QString.
    answers_.push_back({Kind::OpenFile, paths.value(0), filterIndex, {}, {}, paths});
}

void ScriptedDialogs::AnswerSaveFile(const QString& path, int filterIndex)
{
    answers_.push_back({Kind::SaveFile, path, filterIndex, {}, {}});
}

void ScriptedDialogs::AnswerColor(const QColor& color)
{
    answers_.push_back({Kind::ChooseColor, {}, 0, color, {}});
}

void ScriptedDialogs::AnswerPrinter(std::function<void(QPrinter&)> setUp)
{
    answers_.push_back({Kind::SetUpPrinter, {}, 0, {}, std::move(setUp)});
}

void ScriptedDialogs::AnswerText(const QString& text)
{
    // Fits AskText and ChooseItem alike.
    answers_.push_back({Kind::AskText, text, 0, {}, {}});
}

void ScriptedDialogs::AnswerConfirm()
{
    answers_.push_back({Kind::Confirm, {}, 0, {}, {}});
}

void ScriptedDialogs::AnswerCancel()
{
    // An answer with no kind never fits in take, so whichever dialog comes next is cancelled and
    // uses it up.
    answers_.push_back({std::nullopt, {}, 0, {}, {}});
}

std::vector<ScriptedDialogs::Request> ScriptedDialogs::RequestsOf(Kind kind) const
{
    std::vector<Request> out;
    for (const Request& r : requests_)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

void ScriptedDialogs::Clear()
{
    answers_.clear();
    requests_.clear();
    // Also puts OpenUrl back to its default result of true.
    openUrlResult_ = true;
}

std::optional<ScriptedDialogs::Answer> ScriptedDialogs::take(Kind kind)
{
    if (answers_.empty())
        return std::nullopt;
    Answer a = answers_.front();
    // The answer is removed before its kind is checked. With [Confirm, SaveFile] queued and an
    // OpenFile first, OpenFile is cancelled and loses the Confirm, and the next dialog then sees
    // SaveFile.
    answers_.erase(answers_.begin());
    // AnswerText queues answers with kind AskText, so ChooseItem accepts AskText answers.
    const Kind fits = kind == Kind::ChooseItem ? Kind::AskText : kind;
    if (!a.kind || *a.kind != fits)
        return std::nullopt;
    return a;
}

std::optional<FileDialogResult> ScriptedDialogs::file(Kind kind, const FileDialogSetup& setup)
{
    Request r{kind, setup, {}, {}, {}, {}, {}};
    const auto a = take(kind);
    r.answered = a.has_value();
    // The request is recorded whether or not an answer fits, so a cancelled dialog still shows up,
    // with answered false.
    requests_.push_back(r);
    if (!a)
        return std::nullopt;
    FileDialogResult result;
    result.fileName = a->text;
    // A dialog for one file gives only the first.
    result.fileNames = setup.severalFiles && !a->files.isEmpty() ? a->files : QStringList{a->text};
    // A positive index in the answer wins; otherwise the setup's index is used, raised to at least
    // 1. For example, answer 0 with setup 0 gives 1, and answer 0 with setup 3 gives 3.
    result.filterIndex = a->filterIndex > 0 ? a->filterIndex : std::max(1, setup.filterIndex);
    // As the real dialog: a name typed without extension gets the default one.
    const QString ext = WithoutDot(setup.defaultExt);
    // For example, with a default extension of txt, "data" becomes "data.txt" while "data.csv" is
    // kept as it is.
    if (!ext.isEmpty() && QFileInfo(result.fileName).suffix().isEmpty())
        result.fileName += QLatin1Char('.') + ext;
    return result;
}

std::optional<FileDialogResult> ScriptedDialogs::OpenFile(QWidget*, const FileDialogSetup& setup)
{
    return file(Kind::OpenFile, setup);
}

std::optional<FileDialogResult> ScriptedDialogs::SaveFile(QWidget*, const FileDialogSetup& setup)
{
    return file(Kind::SaveFile, setup);
}

void ScriptedDialogs::ErrorBox(QWidget*, const QString& message)
{
    Request r{Kind::ErrorBox, {}, {}, message, {}, {}, {}};
    // Error boxes need no scripted answer, so they count as answered and leave the queue alone.
    r.answered = true;
    requests_.push_back(r);
}

bool ScriptedDialogs::Confirm(QWidget*, const QString& question, const QString& action)
{
    Request r{Kind::Confirm, {}, action, question, {}, {}, {}};
    // Returns true only when the front answer was queued by AnswerConfirm; an empty queue or any
    // other answer means Cancel.
    r.answered = take(Kind::Confirm).has_value();
    requests_.push_back(r);
    return r.answered;
}

std::optional<QColor> ScriptedDialogs::ChooseColor(QWidget*, const QColor& initial, const QString& title)
{
    Request r{Kind::ChooseColor, {}, title, {}, initial, {}, {}};
    const auto a = take(Kind::ChooseColor);
    r.answered = a.has_value();
    requests_.push_back(r);
    if (!a)
        return std::nullopt;
    return a->color;
}

bool ScriptedDialogs::SetUpPrinter(QWidget*, QPrinter& printer)
{
    Request r{Kind::SetUpPrinter, {}, {}, {}, {}, {}, {}};
    const auto a = take(Kind::SetUpPrinter);
    r.answered = a.has_value();
    requests_.push_back(r);
    if (!a)
        return false;
    // A printer answer with an empty setup function still counts as accepted, leaving the printer
    // unchanged.
    if (a->printer)
        a->printer(printer);
    return true;
}

std::optional<QString> ScriptedDialogs::AskText(QWidget*, const QString& title, const QString& label,
                                                const QString& initial)
{
    Request r{Kind::AskText, {}, title, label + QLatin1Char('|') + initial, {}, {}, {}};
    const auto a = take(Kind::AskText);
    r.answered = a.has_value();
    requests_.push_back(r);
    if (!a)
        return std::nullopt;
    return a->text;
}

std::optional<QString> ScriptedDialogs::ChooseItem(QWidget*, const QString& title, const QString& label,
                                                   const QStringList& items)
{
    Request r{Kind::ChooseItem, {}, title, label, {}, items, {}};
    const auto a = take(Kind::ChooseItem);
    // An answer whose text is not among the offered items cancels the dialog, and that answer is
    // used up anyway.
    r.answered = a.has_value() && items.contains(a->text);
    requests_.push_back(r);
    if (!r.answered)
        return std::nullopt;
    return a->text;
}

bool ScriptedDialogs::OpenUrl(const QUrl& url)
{
    Request r{Kind::OpenUrl, {}, {}, {}, {}, {}, url};
    r.answered = true;
    requests_.push_back(r);
    // Consumes no answer and returns whatever SetOpenUrlResult last set.
    return openUrlResult_;
}

} // namespace ovalis::gui
