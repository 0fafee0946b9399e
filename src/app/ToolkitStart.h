#pragma once

// Tells GTK, before it starts, that the viewer draws without OpenGL. GTK
// otherwise opens the display by finding out which of its visuals OpenGL can
// use, which loads the OpenGL driver (on many machines Mesa with its LLVM
// compiler): the largest single part of the toolkit's start, for a program
// that never makes an OpenGL context. A GDK_GL the user set is kept.
void SkipToolkitOpenGl();

// Loads the font configuration on a thread of its own, while the toolkit
// starts and the first page is made. The first widget that asks for its
// style (the page's canvas) would otherwise wait for it, and reading the
// configuration files and font caches is most of what the window's text
// costs before the window can be shown.
void StartFontConfiguration();
