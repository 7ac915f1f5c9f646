// The program's version: the main log opens each run with it, and the support program
// gives it for --version.
#pragma once

constexpr const char VERSAO_VEXDIAGNOSE[] = "1.0.0.3";
