// Dialogs for tests: answers from a queue and a record of every request.
#pragma once

#include "gui/Dialogs.h"

#include <functional>
#include <optional>
#include <vector>

namespace ovalis::gui {

// Answers dialogs from a queue and records every request. A dialog that finds
// no answer queued (or one meant for another kind of dialog) is cancelled;
// ErrorBox and OpenUrl need no answer.
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { OpenFile, SaveFile, ErrorBox, Confirm, ChooseColor, SetUpPrinter, AskText, ChooseItem, OpenUrl };

    struct Request {
        Kind kind;
        FileDialogSetup file;   // OpenFile, SaveFile
        QString title;          // ChooseColor, AskText, ChooseItem; Confirm: its action
        QString text;           // ErrorBox message; Confirm question; AskText label and initial text ("label|initial")
        QColor color;           // ChooseColor initial colour
        QStringList items;      // ChooseItem
        QUrl url;               // OpenUrl
        bool answered = false;  // false: cancelled for want of a fitting answer
    };

    // Queues the answer to the next dialog of that kind.
    void AnswerOpenFile(const QString& path, int filterIndex = 0);   // 0: the index offered
    // Several files chosen at once, in the order the dialog gives them.
    void AnswerOpenFiles(const QStringList& paths, int filterIndex = 0);
    void AnswerSaveFile(const QString& path, int filterIndex = 0);
    void AnswerColor(const QColor& color);
    // setUp prepares the printer as if the user had chosen its settings.
    void AnswerPrinter(std::function<void(QPrinter&)> setUp);
    void AnswerText(const QString& text);   // AskText and ChooseItem
    // The next Confirm is answered with its action (AnswerCancel: Cancel).
    void AnswerConfirm();
    // The next dialog is cancelled.
    void AnswerCancel();
    // OpenUrl reports this result (default true).
    void SetOpenUrlResult(bool ok) { openUrlResult_ = ok; }

    const std::vector<Request>& Requests() const noexcept { return requests_; }
    // The requests of one kind, in order.
    std::vector<Request> RequestsOf(Kind kind) const;
    std::size_t PendingAnswers() const noexcept { return answers_.size(); }
    void Clear();

    std::optional<FileDialogResult> OpenFile(QWidget* parent, const FileDialogSetup& setup) override;
    std::optional<FileDialogResult> SaveFile(QWidget* parent, const FileDialogSetup& setup) override;
    void ErrorBox(QWidget* parent, const QString& message) override;
    bool Confirm(QWidget* parent, const QString& question, const QString& action) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial, const QString& title) override;
    bool SetUpPrinter(QWidget* parent, QPrinter& printer) override;
    std::optional<QString> AskText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& initial) override;
    std::optional<QString> ChooseItem(QWidget* parent, const QString& title, const QString& label,
                                      const QStringList& items) override;
    bool OpenUrl(const QUrl& url) override;

private:
    struct Answer {
        std::optional<Kind> kind;   // nothing: cancel whatever comes
        QString text;
        int filterIndex = 0;
        QColor color;
        std::function<void(QPrinter&)> printer;
        QStringList files; // OpenFile with several files
    };
    // The next answer when it fits kind (consumed either way).
    std::optional<Answer> take(Kind kind);
    std::optional<FileDialogResult> file(Kind kind, const FileDialogSetup& setup);

    std::vector<Answer> answers_;
    std::vector<Request> requests_;
    bool openUrlResult_ = true;
};

} // namespace ovalis::gui
