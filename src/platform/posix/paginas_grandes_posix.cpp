/*
 * Asks the kernel to back the whole 2 MiB pages inside a block with huge pages.
 */
#include "platform/plataforma.h"

#include <sys/mman.h>

char* platPaginasGrandes(void* bloco, size_t tamanho) {
#ifdef MADV_HUGEPAGE
    const uintptr_t pagina = (uintptr_t)2 << 20;
    uintptr_t inicio = ((uintptr_t)bloco + pagina - 1) & ~(pagina - 1);
    uintptr_t fim = ((uintptr_t)bloco + tamanho) & ~(pagina - 1);
    // A 6 MiB block at address 3 MiB is advised from 4 to 8 MiB; the 4 MiB address returned leaves
    // 5 MiB usable.
    if (fim > inicio && madvise((void*)inicio, fim - inicio, MADV_HUGEPAGE) == 0) return (char*)inicio;
#else
    (void)tamanho;
#endif
    return (char*)bloco;
}
