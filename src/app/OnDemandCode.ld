/* SPDX-License-Identifier: GPL-3.0-or-later
   The code of what a run uses only when asked for it: the windows the user opens (the settings
   dialog and its edit fields, the History window and its graphs, the Sensors window's list, the
   alarm log and alarm settings) and the alarm's command. It is placed together after the rest of the program's code, so that the code a run
   uses at rest lies together: the kernel maps a program's code in blocks of 64 kB around each
   page used, and with the two mixed nearly every block was mapped (about 0.3 MB more resident
   memory). Static initialisers (.text.startup) stay with the rest, since they run at every
   start; what of these files runs at every start or every pass lives in other files
   (src/ui/WindowMenus.cpp). Added to the linker's default script, not replacing it. */
SECTIONS
{
  .text.on_demand :
  {
    *:Unit2.cpp.o(.text .text._Z* .text.unlikely .text.unlikely.*)
    *:editnew.cpp.o(.text .text._Z* .text.unlikely .text.unlikely.*)
    *:SensorsModel.cpp.o(.text .text._Z* .text.unlikely .text.unlikely.*)
    *:HistoryWindow.cpp.o(.text .text._Z* .text.unlikely .text.unlikely.*)
    *:HistoryGraphs.cpp.o(.text .text._Z* .text.unlikely .text.unlikely.*)
    *:AlarmWindows.cpp.o(.text .text._Z* .text.unlikely .text.unlikely.*)
    *:AlarmCommand.cpp.o(.text .text._Z* .text.unlikely .text.unlikely.*)
  }
}
INSERT AFTER .text;
