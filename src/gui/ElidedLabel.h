// A label of fixed width that shows as much of its text as fits, with an
// ellipsis where it is cut, and the whole text as its tooltip when cut. Cut
// in the middle, a long path stays readable at both ends instead of running
// under the frame; cut at the end, a line of text reads on to the "…".
#pragma once

#include <QLabel>

namespace ovalis::gui {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

    void SetFullText(const QString& text);
    // The tooltip while the whole text shows (none by default).
    void SetHint(const QString& hint);
    const QString& FullText() const noexcept { return full_; }
    // True when the label shows less than its whole text.
    bool Elided() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    QString full_;
    QString hint_;
    Qt::TextElideMode mode_;
};

} // namespace ovalis::gui
