// Reads the settings file at start, with its problems sent to the data log.
#pragma once

void prepararConfiguracoes();
