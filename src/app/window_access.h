// The main window without a mouse: the names a screen reader gives its
// fields, selectors, pictures and buttons, where the keyboard starts, the
// standard shortcuts of the setup-file actions, the keys that open the menus
// and press the buttons, and the focus mark of the slot selectors. The order
// of the Tab key is the layout file's.
#pragma once

class Ui_MainWindow;

// Names every field and selector after the caption that stands beside or
// above it (and ties the caption to it), and the widgets without a caption
// after what they show; the status light starts as disconnected.
void name_widgets_for_screen_readers(Ui_MainWindow& ui);

// The status light's name, which says what its colour shows.
void name_status_light(Ui_MainWindow& ui, bool connected);

// The keyboard starts in the first field; Novo, Abrir, Salvar and Salvar
// Como get the platform's standard keys, which their menu entries show. F10
// opens the first menu (Alt with a title's underlined letter, and Alt alone,
// are Qt's own). Enter presses a focused button, as Space does. A slot
// selector that the keyboard gives the focus shows a ring around it.
void set_up_keyboard(Ui_MainWindow& ui);
