#include "viewer/core/Authentication.h"

// The login dialog is not wired yet: without it every question is answered Cancel.
bool AskForLoginWithDialog(const LoginQuestion&, LoginAnswer&) { return false; }
