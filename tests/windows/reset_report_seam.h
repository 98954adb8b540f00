// reset_report_seam.h: the test seam of the Winsock layer (defined in link_win.cpp).
// Swaps the call that turns off connection-reset reports on each new socket; returns the
// one it replaced.
#pragma once

#include "link/link.h"

using ResetReportSwitch = bool (*)(SocketHandle socket);
ResetReportSwitch replaceResetReportSwitch(ResetReportSwitch replacement);
