// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the start-up figure: a bare Qt Widgets window of the monitor's size and
// title, shown as soon as the application exists.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("VARNO Monitor"));
  window.resize(257, 229);
  window.show();
  return QApplication::exec();
}
