/*
 * Both functions post to Qt's platform event queue and return before the widget has seen anything.
 */
#include "queued_input.h"

#include <qpa/qwindowsysteminterface.h>

#include <QWindow>

namespace guitest {

void queue_click(QWidget& widget, QPoint position) {
  QWidget& top = *widget.window();
  // Null until the native window exists, so the window has to be shown first.
  QWindow* window = top.windowHandle();
  const QPointF local = widget.mapTo(&top, position);
  const QPointF global = widget.mapToGlobal(position);
  using Queue = QWindowSystemInterface::AsynchronousDelivery;
  // The first button argument is the state after the event: left while pressed, none once
  // released.
  QWindowSystemInterface::handleMouseEvent<Queue>(window, local, global, Qt::LeftButton,
                                                  Qt::LeftButton, QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<Queue>(window, local, global, Qt::NoButton,
                                                  Qt::LeftButton, QEvent::MouseButtonRelease);
}

void queue_close(QWidget& window) {
  QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      window.windowHandle());
}

}  // namespace guitest
