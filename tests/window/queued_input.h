#pragma once

#include <QPoint>
#include <QWidget>

namespace guitest {

// Clicks `widget` at `position` the way a display server does: the press and
// the release join the window system's event queue and reach the widget only
// when Qt next processes that queue. (QTest's clicks are delivered at once,
// so they cannot show input that a busy window holds back and acts on later.)
void queue_click(QWidget& widget, QPoint position);

// Asks to close `window` the way a window manager does, through the same queue.
void queue_close(QWidget& window);

}  // namespace guitest
