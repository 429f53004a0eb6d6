#pragma once

#include <QIcon>

/// The application's icon (a page of numbered lines and a quill) in every size the program
/// carries, 16 to 256 pixels square; the same drawing the desktop entry names.
/// Needs a QGuiApplication.
QIcon QuilloryIcon();
