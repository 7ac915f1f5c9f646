// JSON helpers shared by the checks that read a service's answer.
#pragma once

struct cJSON;

// A member's value as a new text (mallocString): a string without its quotes, anything
// else as compact JSON, so that a JSON null reads "null"; a missing member reads "".
char* textoDoMembro(const cJSON* item);
