#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace guitest {

// A modal box as the reader saw it.
struct ShownBox {
  QString title, text;
  bool download_button_enabled;  // the window's download button while the box was up
};

// Stands in for the reader in front of modal and window-modal boxes: polls
// for one, records it, runs `while_shown` with its text (the window is still
// blocked in the box then), and answers it: with a click on the button
// `answer` when the box has it, queued as a display server would send it (so
// a window that holds back input cannot be answered), else by accepting it.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(const QPushButton& download_button,
                              std::function<void(const QString& text)> while_shown = {},
                              QMessageBox::StandardButton answer = QMessageBox::NoButton);

  const QList<ShownBox>& boxes() const { return boxes_; }
  QStringList texts() const;
  QStringList titles() const;
  QList<bool> download_button_states() const;

 private:
  void poll();

  const QPushButton& download_button_;
  std::function<void(const QString&)> while_shown_;
  QMessageBox::StandardButton answer_;
  QPointer<QMessageBox> answered_;  // clicked, and the click not yet delivered
  QList<ShownBox> boxes_;
  QTimer timer_;
};

}  // namespace guitest
