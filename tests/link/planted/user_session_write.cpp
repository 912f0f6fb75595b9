// Compiles: the login's session is the way to write the user state, so the planted faults beside
// this file fail for what they plant, not for a missing include.
#include "link/usersession.h"

void logIn(kv::UserSession user) { user.logIn(QStringLiteral("ann"), 1, 46000.5); }
