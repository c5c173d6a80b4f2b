/*
 * Builds the quit question on the first ask() and reuses the box afterwards. open() returns at
 * once, so the answer arrives later through the finished signal, where Yes runs the quit callback.
 */
#include "bookdownload/window/close_question.h"

#include <QPushButton>

namespace bookdownload {

void CloseQuestion::ask() {
  if (!box_) {
    box_ = new QMessageBox(QMessageBox::Question, QStringLiteral("退出"),
                           QStringLiteral("下载尚未完成，确定退出吗？"),
                           QMessageBox::Yes | QMessageBox::No, &window_);
    box_->setObjectName(QStringLiteral("close_question"));
    box_->setInformativeText(QStringLiteral("已下载的章节会保留，之后可用“更新”接着下载。"));
    box_->button(QMessageBox::Yes)->setText(QStringLiteral("退出"));
    box_->button(QMessageBox::No)->setText(QStringLiteral("继续下载"));
    // Enter keeps the download; quitting takes a deliberate choice.
    box_->setDefaultButton(QMessageBox::No);
    QObject::connect(box_, &QMessageBox::finished, box_, [this](int result) {
      if (result == QMessageBox::Yes) on_quit_();
    });
  }
  if (box_->isVisible()) {
    box_->raise();
    box_->activateWindow();
    return;
  }
  box_->open();
}

void CloseQuestion::dismiss() {
  // Ends the box through the same finished signal, with No as the result, so the quit callback
  // does not run.
  if (is_shown()) box_->done(QMessageBox::No);
}

}  // namespace bookdownload
