/*
 * A 20 ms timer keeps firing inside a modal box's own event loop, so poll() can record and answer
 * the box while the code that opened it still waits.
 */
#include "message_box_recorder.h"

#include <QAbstractButton>
#include <QApplication>

#include "queued_input.h"

namespace guitest {

MessageBoxRecorder::MessageBoxRecorder(const QPushButton& download_button,
                                       std::function<void(const QString&)> while_shown,
                                       QMessageBox::StandardButton answer)
    : download_button_(download_button), while_shown_(std::move(while_shown)), answer_(answer) {
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { poll(); });
  timer_.start(20);
}

QStringList MessageBoxRecorder::texts() const {
  QStringList texts;
  for (const ShownBox& box : boxes_) texts.append(box.text);
  return texts;
}

QStringList MessageBoxRecorder::titles() const {
  QStringList titles;
  for (const ShownBox& box : boxes_) titles.append(box.title);
  return titles;
}

QList<bool> MessageBoxRecorder::download_button_states() const {
  QList<bool> states;
  for (const ShownBox& box : boxes_) states.append(box.download_button_enabled);
  return states;
}

void MessageBoxRecorder::poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // A queued click closes the box some time after this tick, so answered_ keeps later ticks from
  // recording it again; once seen hidden, the same box may be shown and recorded anew.
  if (answered_ && !answered_->isVisible()) answered_ = nullptr;
  if (box == nullptr || !box->isVisible() || box == answered_) return;
  // The button state is read before while_shown_ runs, so the callback cannot change what is
  // recorded.
  boxes_.append({box->windowTitle(), box->text(), download_button_.isEnabled()});
  if (while_shown_) while_shown_(box->text());
  if (QAbstractButton* button = box->button(answer_)) {
    queue_click(*button, button->rect().center());
    answered_ = box;
  } else {
    box->accept();
  }
}

}  // namespace guitest
