// The program's main window, Form1. Everything outside ui/ that needs the window (the
// program's main, the screenshot tool, the tests) makes it here and reaches its
// controls by their object names from the layout file.
#pragma once

#include <QWidget>
#include <memory>

namespace sagitor {

// Builds Form1 from its layout, with its look and every handler connected.
std::unique_ptr<QWidget> CreateForm1(QWidget* parent = nullptr);

}  // namespace sagitor
