// The web pages the program opens in the default browser. Their addresses
// are settings (HKEY_CURRENT_USER\Software\Veltrane\<program>\Settings):
// "HomePageHost" and "ProductPageHost" name the web server, defaulting to the
// maker's. Only a plain host name is taken; anything else falls back to the
// default, and the scheme is always https.
#pragma once

#include <string>

// The maker's home page, "https://<host>/".
std::wstring MakerHomePage();
// The product page that "Check Update" opens, "https://<host>/zephra_encoder/".
std::wstring ProductPage();
// Opens a web page with the shell's default action; false when it could not.
bool OpenWebPage(const std::wstring& url);
