// Windows' own text for an error code (GetLastError), in the user's language,
// followed by the code: "Acesso negado. (erro 5)". Windows only
// (windows_error_win.cpp).
#pragma once

#include <QString>

QString windows_error_text(unsigned long code);
