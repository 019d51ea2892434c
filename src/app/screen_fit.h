// The main window whole on its screen, and its page label whole in the
// window.
//
// The window has one fixed size. On a screen whose free area (without the
// panels and the window's frame) is smaller than that, at a large font
// resolution or scale, its content scrolls inside a window that fits the
// area, and the window is moved onto it; on a screen large enough nothing
// changes. The fit is made when the window shows, and again when its frame,
// its screen or the screen's free area changes.
//
// The page label ("Página 1 de 8") has its place between the page buttons.
// When a larger font, as a desktop theme sets it, would cut its text, it
// widens into the room between the buttons; a text that fits leaves it where
// the layout puts it.
#pragma once

class QMainWindow;
class Ui_MainWindow;

// Called once, by the window's constructor, once the window has its size.
void fit_to_screen(QMainWindow& window, Ui_MainWindow& ui);
