#include "platform/plataforma.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "apoio.h"

static std::string comoTexto(const PlatArquivoLido& lido) { return std::string(lido.dados, lido.tamanho); }

TEST(ArquivoInteiro, LidoComoEstaNoDisco) {
    // Bytes of every value, so that a NUL or a line end in the middle is kept.
    std::string todos;
    for (int i = 0; i < 256; i++) todos.push_back((char)i);
    // Larger than any single read of the run time, and not a multiple of a block.
    std::string grande;
    for (size_t i = 0; grande.size() < 20 * 1024 * 1024 + 7; i++) grande += std::to_string(i * 2654435761u) + '\0';
    mkdir("sub", 0777);
    struct Caso {
        const char* nome;
        const char* caminho;  // as the program names it
        std::string conteudo;
    } casos[] = {
        {"vazio", "vazio.bin", ""},
        {"so nulos", "nulos.bin", std::string(5, '\0')},
        {"nulos no meio", "meio.bin", std::string("a\0b\r\n\0", 6)},
        {"todos os bytes", "todos.bin", todos},
        {"forma do Windows", "sub\\janelas.txt", "linha\r\n"},
        {"grande", "grande.bin", grande},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string nativo = c.caminho;
        for (char& x : nativo)
            if (x == '\\') x = '/';
        escreverArquivo(nativo, c.conteudo);
        PlatArquivoLido lido = platLerArquivoInteiro(c.caminho, INT64_MAX, 0);
        ASSERT_NE(lido.dados, nullptr);
        EXPECT_EQ(lido.falha, PLAT_LEITURA_OK);
        EXPECT_EQ(lido.tamanho, c.conteudo.size());
        EXPECT_TRUE(comoTexto(lido) == c.conteudo);
        // Callers use the block as a text.
        EXPECT_EQ(lido.dados[lido.tamanho], '\0');
        platFree(lido.dados);
    }
}

TEST(ArquivoInteiro, CadaFalhaComSuaEtapaESeuErro) {
    escreverArquivo("vazio.bin", "");
    escreverArquivo("dez.bin", "0123456789");
    escreverArquivo("negado.bin", "x");
    mkdir("pasta", 0777);
    // A pipe has no size to tell; a writer on the other end lets the open return. It
    // writes nothing: the reader may be gone by then, and a write would raise SIGPIPE.
    ASSERT_EQ(mkfifo("cano", 0666), 0);
    std::thread escritor([] {
        int fd = open("cano", O_WRONLY);
        if (fd >= 0) close(fd);
    });
    falharAbertura("negado.bin");
    struct Caso {
        const char* caminho;
        int64_t maximo;
        int opcoes;
        int falha;
        int erro;
    } casos[] = {
        {"nao_existe.bin", INT64_MAX, 0, PLAT_LEITURA_ABRIR, ENOENT},
        {"negado.bin", INT64_MAX, 0, PLAT_LEITURA_ABRIR, EACCES},
        {"pasta", INT64_MAX, 0, PLAT_LEITURA_ABRIR, EISDIR},
        {"cano", INT64_MAX, 0, PLAT_LEITURA_TAMANHO, ESPIPE},
        {"vazio.bin", INT64_MAX, PLAT_LER_VAZIO_FALHA, PLAT_LEITURA_VAZIO, 0},
        {"dez.bin", 9, 0, PLAT_LEITURA_GRANDE, EFBIG},
        // At the limit is still within it; an empty file is no failure unless asked.
        {"dez.bin", 10, PLAT_LER_VAZIO_FALHA, PLAT_LEITURA_OK, 0},
        {"vazio.bin", 0, 0, PLAT_LEITURA_OK, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.caminho) + " até " + std::to_string(c.maximo));
        errno = 0;
        PlatArquivoLido lido = platLerArquivoInteiro(c.caminho, c.maximo, c.opcoes);
        EXPECT_EQ(lido.falha, c.falha);
        EXPECT_EQ(lido.erro, c.erro);
        EXPECT_EQ(lido.dados == nullptr, c.falha != PLAT_LEITURA_OK);
        if (lido.dados) platFree(lido.dados);
    }
    restaurarChamadas();
    escritor.join();
    // The callers say it in their own words: the layer writes nothing.
    EXPECT_TRUE(linhasLogDados().empty());
}

TEST(ArquivoInteiro, UmBlocoSoEDepoisDoTamanho) {
    escreverArquivo("dez.bin", "0123456789");
    escreverArquivo("vazio.bin", "");
    static size_t pedidos;
    static size_t tamanhoPedido;
    pedidos = 0;
    falharAlocacoes([](size_t, size_t tamanho) {
        pedidos++;
        tamanhoPedido = tamanho;
        return true;
    });
    PlatArquivoLido lido = platLerArquivoInteiro("dez.bin", INT64_MAX, 0);
    EXPECT_EQ(lido.falha, PLAT_LEITURA_MEMORIA);
    EXPECT_EQ(lido.erro, ENOMEM);
    EXPECT_EQ(lido.dados, nullptr);
    EXPECT_EQ(pedidos, 1u);
    EXPECT_EQ(tamanhoPedido, 11u);
    // A file refused by its size or its emptiness takes no block at all.
    pedidos = 0;
    EXPECT_EQ(platLerArquivoInteiro("dez.bin", 5, 0).falha, PLAT_LEITURA_GRANDE);
    EXPECT_EQ(platLerArquivoInteiro("vazio.bin", INT64_MAX, PLAT_LER_VAZIO_FALHA).falha, PLAT_LEITURA_VAZIO);
    EXPECT_EQ(platLerArquivoInteiro("nao_existe.bin", INT64_MAX, 0).falha, PLAT_LEITURA_ABRIR);
    EXPECT_EQ(pedidos, 0u);
    restaurarChamadas();
}
