#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace guitest {

// Counts the paint events a widget receives while it lives: a window that
// processes no events during a command is not repainted.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int count() const { return count_; }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

}  // namespace guitest
