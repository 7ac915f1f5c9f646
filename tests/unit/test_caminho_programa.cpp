#include "platform/plataforma.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "apoio.h"

TEST(CaminhoDoPrograma, ArquivoDoProprioProcessoEmQualquerPasta) {
    // The test runs in its scratch folder, far from the binary: the answer must not
    // depend on the current folder.
    char caminho[4096];
    size_t n = platCaminhoDoPrograma(caminho, sizeof caminho);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(strlen(caminho), n);
    EXPECT_TRUE(platCaminhoAbsoluto(caminho)) << caminho;
    std::string texto(caminho);
    EXPECT_EQ(texto.substr(texto.rfind('/') + 1), "testes_unitarios");
    struct stat st;
    ASSERT_EQ(stat(caminho, &st), 0) << caminho;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_NE(texto.find(pastaDoTeste()), 0u);

    // A buffer that cannot hold it gives nothing rather than a cut path.
    char curto[8] = "xxxxxxx";
    EXPECT_EQ(platCaminhoDoPrograma(curto, sizeof curto), 0u);
    EXPECT_STREQ(curto, "");
    char exato[4096];
    EXPECT_EQ(platCaminhoDoPrograma(exato, n), 0u);  // no room for the final NUL
    EXPECT_EQ(platCaminhoDoPrograma(exato, n + 1), n);
    EXPECT_STREQ(exato, caminho);
}

TEST(CaminhoAbsoluto, FormasDeCaminho) {
    struct {
        const char* caminho;
        int absoluto;
    } casos[] = {
        {"/etc/hosts", 1}, {"\\logs\\x", 1}, {"logs\\x", 0}, {"./x", 0}, {"x", 0}, {"", 0}, {nullptr, 0},
    };
    for (auto& caso : casos)
        EXPECT_EQ(platCaminhoAbsoluto(caso.caminho), caso.absoluto) << (caso.caminho ? caso.caminho : "(null)");
}
