#pragma once
// How the logon dialog presents itself; the logon object always asks for a
// single logon.

enum TFormUseMode { fumConfig = 0, fumSingleLogon = 1, fumMultiLogon = 2, fumSwitchLogon = 3 };
