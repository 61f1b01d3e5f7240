// Example exchange setup texts shared by the setup tests. Written in UTF-8
// and converted to the setup's code page 1251 while compiling.
#pragma once

#include "platform/codepage.h"

// A setup as an exchange would write it: three incoming groups (the last
// catching every other node) and two outgoing groups.
inline const char* const kTypicalSetup = R"(; transit exchange, city trunks
[Common]
UpdateProcess=Off
Incoming=3
Outgoing=2

[Incoming_1]
Nodes=0-10
Name=Городские линии
MasksCount=2
Masks_1=8xxxx
Masks_2=123
IncomingTimeOut=5000
IgnoreMask=0
UseBridge=1
Prefix=7
Synthez_Call=1,2
Synthez_Free=
Author_type=1
Author_param=4951234567

[Incoming_2]
Nodes=5, 20-30
Name=
MasksCount=$2
Masks_1=9xx
Masks_2=9-xx
IgnoreMask=yes
Author_type=3

[Incoming_3]
Nodes=0-2047
MasksCount=two
IgnoreMask=2
Author_type=-1

[Outgoing_1]
Nodes=100-199
Name=Межгород
AlertTimeOut=30000
DialDelayTimeOut=500
UniDeleayTimeOut=1
MasksCount=3
Masks_1=[1]8(2-)
Masks_2=DISABLED

[Outgoing_2]
Nodes=200 201
)"_cp1251;
