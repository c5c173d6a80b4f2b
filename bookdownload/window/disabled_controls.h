#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace bookdownload {

// Disables the window's command controls while a command runs. The command
// lets Qt process events meanwhile (to repaint), and input reaches only enabled
// widgets, so a click on a disabled control is dropped, not held back for later.
// At the end the controls are enabled again and the keyboard focus returns to
// the widget that had it.
class DisabledControls {
 public:
  explicit DisabledControls(const QList<QWidget*>& controls);
  ~DisabledControls();
  DisabledControls(const DisabledControls&) = delete;
  DisabledControls& operator=(const DisabledControls&) = delete;

 private:
  QList<QPointer<QWidget>> controls_;
  QPointer<QWidget> focus_;
};

}  // namespace bookdownload
