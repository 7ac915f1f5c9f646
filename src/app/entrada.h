// The program's entry: the command line, the banners and the two run modes.
#pragma once

// The Windows entry's work on every platform: the wide command line made UTF-8,
// then mainVexDiagnose.
int iniciarPrograma();
// The program's main: banners, logs folder, arguments, then one of the two modes.
int mainVexDiagnose(int argc, char** argv);
void argumentCheck(int argc, char** argv);
