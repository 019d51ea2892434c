// The main window without a mouse: the names a screen reader gives its
// fields, selectors, pictures and buttons, where the keyboard starts, and the
// standard shortcuts of the setup-file actions. The order of the Tab key is
// the layout file's.
#pragma once

class Ui_MainWindow;

// Names every field and selector after the caption that stands beside or
// above it (and ties the caption to it), and the widgets without a caption
// after what they show; the status light starts as disconnected.
void name_widgets_for_screen_readers(Ui_MainWindow& ui);

// The status light's name, which says what its colour shows.
void name_status_light(Ui_MainWindow& ui, bool connected);

// The keyboard starts in the first field; Novo, Abrir, Salvar and Salvar
// Como get the platform's standard keys, which their menu entries show.
void set_up_keyboard(Ui_MainWindow& ui);
