// Driving the real window's modal dialogs from the tests, as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>

#include "app/qt/french.h"

namespace jumelor::test {

// One application for the whole test program, whichever test makes it first.
inline QApplication& App() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static int argc = 1;
  static char name[] = "jumelor_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* made = new QApplication(argc, argv);
    // As the program sets it up: Qt's own texts in French.
    UseFrench(*made);
    return made;
  }();
  return *app;
}

// Once a modal widget of type T is up, runs `act` on it (which must close it). Polls, since the
// widget appears only inside the exec() that the code under test runs.
template <class T>
void WhenModal(std::function<void(T*)> act, int tries = 300) {
  QTimer::singleShot(10, [act, tries] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      act(w);
    } else if (tries > 0) {
      WhenModal<T>(act, tries - 1);
    } else {
      ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " appeared";
    }
  });
}

// Types `path` into a file dialog and confirms, as a user would.
inline void TypeAndAccept(QFileDialog* d, const std::string& path) {
  auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit) {
    ADD_FAILURE() << "file dialog without its name field";
    d->reject();
    return;
  }
  // The dialog may still be selecting the previous file in its list, and a selection outranks the
  // typed name; a user typing a new name has put that selection aside.
  for (auto* view : d->findChildren<QAbstractItemView*>())
    if (view->selectionModel()) view->selectionModel()->clearSelection();
  edit->setFocus();
  edit->setText(QString::fromStdString(path));
  auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QPushButton* confirm =
      box ? box->button(d->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save)
          : nullptr;
  if (!confirm || !confirm->isEnabled()) {
    ADD_FAILURE() << "file dialog without an enabled confirm button";
    d->reject();
    return;
  }
  confirm->click();
}

}  // namespace jumelor::test
