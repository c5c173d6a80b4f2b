#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace bookdownload {

// "下载尚未完成，确定退出吗？", asked when the window is closed during a
// download. The box is window-modal and opened without an event loop of its
// own, so the download goes on untouched while it is up.
class CloseQuestion {
 public:
  // `on_quit` runs when the reader chooses to quit.
  CloseQuestion(QWidget& window, std::function<void()> on_quit)
      : window_(window), on_quit_(std::move(on_quit)) {}

  // Shows the box, or raises it when it is up already.
  void ask();
  // Takes the box down unanswered: the download it asked about has ended.
  void dismiss();
  bool is_shown() const { return box_ && box_->isVisible(); }

 private:
  QWidget& window_;
  std::function<void()> on_quit_;
  QPointer<QMessageBox> box_;  // owned by the window; made on the first question
};

}  // namespace bookdownload
