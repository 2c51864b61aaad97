// The program's pictures (src/gui/icons): the logo, and the marks of toolbar
// and buttons. A mark is drawn in one ink colour, #2c3e50 in its file, which
// is replaced by the text colour of the window style in force, and may have
// an accent, #1f6fc5 in its file, replaced by the style's link colour, so
// that marks stay readable on dark styles as on light ones.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QAbstractButton;
class QAction;
class QWidget;

namespace ovalis::gui {

// The SVG text of a picture ("ovalis", "bold", "close").
QByteArray IconSvg(const QString& name);
// A mark with its ink and accent in the given colours, rendered for size at
// 1x and 2x.
QIcon InkedIcon(const QString& name, const QColor& ink, const QColor& accent, QSize size);

// Keeps marks in the ink of a widget's palette (its button text colour, the
// accent in its link colour):
// set when bound, redone whenever the widget's style or palette changes.
class IconInk : public QObject {
    Q_OBJECT
public:
    IconInk(QWidget* watched, QSize size);
    void Bind(QAbstractButton* button, const QString& name);
    void Bind(QAction* action, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        QPointer<QAbstractButton> button;
        QPointer<QAction> action;
        QString name;
    };
    void apply(const Binding& b) const;

    QWidget* watched_;
    QSize size_;
    std::vector<Binding> bindings_;
};

} // namespace ovalis::gui
