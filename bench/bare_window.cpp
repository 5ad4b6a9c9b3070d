// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the start-up figure: a bare Qt Widgets window of the monitor's size and
// title, shown as soon as the application exists. With --text it holds one line of text, which
// is what the first text of any window costs (the font configuration and the font loaded).
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("VARNO Monitor"));
  window.resize(257, 229);
  if (withText) (new QLabel(QStringLiteral("CPU 45\u00B0C"), &window))->move(10, 10);
  window.show();
  return QApplication::exec();
}
