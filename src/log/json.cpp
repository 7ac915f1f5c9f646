/*
 * Turns one cJSON item into a heap text the caller owns, releasing cJSON's own print buffer once
 * copied.
 */
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "log/json.h"
#include "log/memoria.h"

char* textoDoMembro(const cJSON* item) {
    if (cJSON_IsString(item) && item->valuestring) return mallocString(item->valuestring);
    char* json = item ? cJSON_PrintUnformatted(item) : nullptr;
    char* texto = mallocString(json);
    if (json) cJSON_free(json);
    return texto;
}
