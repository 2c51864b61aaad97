/*
 * fit re-elides full_ to the contents width whenever the text, hint, size, font or style changes,
 * and swaps the tooltip between hint_ and the whole text.
 */
#include "gui/ElidedLabel.h"

#include <QEvent>

namespace ovalis::gui {

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode)
{
    // Plain text, so the characters measured by elidedText are the ones drawn.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetFullText(const QString& text)
{
    full_ = text;
    fit();
}

void ElidedLabel::SetHint(const QString& hint)
{
    hint_ = hint;
    fit();
}

bool ElidedLabel::Elided() const
{
    return text() != full_;
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

void ElidedLabel::fit()
{
    const QString shown = fontMetrics().elidedText(full_, mode_, contentsRect().width());
    setText(shown);
    setToolTip(shown == full_ ? hint_ : full_);
}

} // namespace ovalis::gui
