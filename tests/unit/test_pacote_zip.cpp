// The bundle's zip: every file of the logs folder streamed in blocks and deflated by
// helper threads, read back by the zip library, by unzip and by zlib.
#include "platform/plataforma.h"
#include "platform/plat_thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "apoio.h"
#include "bundle/deflate_paralelo.h"
#include "bundle/fonte_zip.h"
#include "bundle/pacote.h"

// Log-like text that deflates well, in lines of changing width.
static std::string textoDeLog(size_t tamanho, unsigned semente) {
    std::mt19937 gerador(semente);
    std::string t;
    char linha[160];
    while (t.size() < tamanho) {
        unsigned v = gerador();
        int n = snprintf(linha, sizeof linha, "Dec 20 05:40:%02u # [INFO] s_connect srv%u.exemplo:443 %u bytes %*s\n",
                         v % 60, v % 7, v % 100000, (int)(v % 40), "x");
        t.append(linha, (size_t)n);
    }
    t.resize(tamanho);
    return t;
}

static std::string aleatorio(size_t tamanho, unsigned semente) {
    std::mt19937 gerador(semente);
    std::string t(tamanho, '\0');
    for (char& c : t) c = (char)(gerador() & 0xFF);
    return t;
}

// Sizes around the block and the dictionary, and a file of many blocks.
static const std::vector<std::pair<std::string, std::string>>& arquivosDaPasta() {
    static const std::vector<std::pair<std::string, std::string>> arquivos = {
        {"vazio.txt", ""},
        {"um.txt", "x"},
        {"dicionario.log", textoDeLog(TAMANHO_DICIONARIO_DEFLATE - 1, 1)},
        {"bloco.log", textoDeLog(TAMANHO_BLOCO_DEFLATE, 2)},
        {"bloco_e_um.log", textoDeLog(TAMANHO_BLOCO_DEFLATE + 1, 3)},
        {"grande.log", textoDeLog(11 * TAMANHO_BLOCO_DEFLATE + 4321, 4)},
        {"ruido.bin", aleatorio(3 * TAMANHO_BLOCO_DEFLATE + 7, 5)},
    };
    return arquivos;
}

static void escreverPasta() {
    platCriarPasta("logs");
    for (const auto& a : arquivosDaPasta()) escreverArquivo("logs/" + a.first, a.second);
}

struct EntradaLida {
    std::string conteudo;    // as the library gives it, its CRC checked
    std::string comprimido;  // the raw deflate stream
    int metodo;
};

static std::vector<std::pair<std::string, EntradaLida>> lerZip(const char* caminho) {
    std::vector<std::pair<std::string, EntradaLida>> saida;
    int erro = 0;
    zip_t* z = zip_open(caminho, ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    EXPECT_NE(z, nullptr) << erro;
    if (!z) return saida;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); i++) {
        zip_stat_t st;
        zip_stat_index(z, (zip_uint64_t)i, 0, &st);
        EntradaLida e;
        e.metodo = st.comp_method;
        for (zip_flags_t modo : {(zip_flags_t)0, (zip_flags_t)ZIP_FL_COMPRESSED}) {
            zip_file_t* f = zip_fopen_index(z, (zip_uint64_t)i, modo);
            EXPECT_NE(f, nullptr) << st.name;
            std::string& destino = modo ? e.comprimido : e.conteudo;
            char bloco[65536];
            zip_int64_t n;
            while (f && (n = zip_fread(f, bloco, sizeof bloco)) > 0) destino.append(bloco, (size_t)n);
            // A CRC that does not match the bytes fails the last read.
            if (f) {
                EXPECT_EQ(n, 0) << st.name << ": " << zip_file_strerror(f);
                zip_fclose(f);
            }
        }
        saida.push_back({st.name, e});
    }
    zip_discard(z);
    return saida;
}

static PlatThread* semThreadAguardavel(void (*)(void*), void*) { return nullptr; }

static int threadsIniciadas;
static PlatThread* contarThread(void (*funcao)(void*), void* contexto) {
    threadsIniciadas++;
    return platIniciarThreadAguardavelDoSistema(funcao, contexto);
}

// The bundle starts one helper per processor the process may use, not per processor of
// the machine: run under an affinity of three processors, it starts three.
TEST(PacoteZip, AjudantesPelosProcessadoresPermitidos) {
    cpu_set_t todos;
    ASSERT_EQ(sched_getaffinity(0, sizeof todos, &todos), 0);
    if (CPU_COUNT(&todos) < 4) GTEST_SKIP() << "fewer than 4 processors allowed";
    escreverPasta();
    unsigned vistos = 0;
    int iniciadas = -1;
    // The affinity is the calling thread's: a thread of its own keeps the others' as it is.
    std::thread([&] {
        cpu_set_t tres;
        CPU_ZERO(&tres);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 3; cpu++)
            if (CPU_ISSET(cpu, &todos)) CPU_SET(cpu, &tres), n++;
        if (sched_setaffinity(0, sizeof tres, &tres) != 0) return;
        vistos = platQuantidadeNucleos();
        threadsIniciadas = 0;
        platChamadas.iniciarThreadAguardavel = contarThread;
        adicionarAoZip("tres.zip");
        restaurarChamadas();
        iniciadas = threadsIniciadas;
    }).join();
    EXPECT_EQ(vistos, 3u);
    EXPECT_EQ(iniciadas, 3);
    EXPECT_EQ(system("unzip -tqq tres.zip"), 0);
}

// Each file whole and deflated, in the order of the folder, unzip content; the same
// deflate stream whether the helper threads run or none can start.
TEST(PacoteZip, ArquivosInteirosEOMesmoDeflateComESemAjudantes) {
    escreverPasta();
    threadsIniciadas = 0;
    platChamadas.iniciarThreadAguardavel = contarThread;
    adicionarAoZip("com.zip");
    // Under a single core there are no helpers to start: the zip is the same.
    if (platQuantidadeNucleos() >= 2) {
        EXPECT_GE(threadsIniciadas, 2);
    }
    platChamadas.iniciarThreadAguardavel = semThreadAguardavel;
    adicionarAoZip("sem.zip");
    restaurarChamadas();
    EXPECT_EQ(system("unzip -tqq com.zip && unzip -tqq sem.zip"), 0);

    auto com = lerZip("com.zip"), sem = lerZip("sem.zip");
    std::vector<std::string> esperados;
    platListarPasta("logs", [](const char* nome, int, void* v) { ((std::vector<std::string>*)v)->push_back(nome); },
                    &esperados);
    ASSERT_EQ(com.size(), esperados.size());
    ASSERT_EQ(sem.size(), esperados.size());
    for (size_t i = 0; i < com.size(); i++) {
        const std::string& nome = com[i].first;
        SCOPED_TRACE(nome);
        EXPECT_EQ(nome, esperados[i]);
        // The program's own logs, which it goes on writing, are packed as prefixes.
        std::string original = lerArquivo("logs/" + nome);
        bool proprio = true;
        for (const auto& a : arquivosDaPasta())
            if (a.first == nome) original = a.second, proprio = false;
        if (proprio) {
            EXPECT_EQ(original.compare(0, com[i].second.conteudo.size(), com[i].second.conteudo), 0);
        } else {
            EXPECT_EQ(com[i].second.conteudo.size(), original.size());
            EXPECT_TRUE(com[i].second.conteudo == original);
            EXPECT_TRUE(sem[i].second.conteudo == original);
            EXPECT_TRUE(sem[i].second.comprimido == com[i].second.comprimido);
        }
        EXPECT_EQ(com[i].second.metodo, ZIP_CM_DEFLATE);
        EXPECT_EQ(sem[i].first, nome);
        // Text deflates as the library's own level 6 does, within a few hundred bytes.
        if (nome.size() > 4 && nome.compare(nome.size() - 4, 4, ".log") == 0) {
            uLongf capacidade = compressBound((uLong)original.size());
            std::string inteiro(capacidade, '\0');
            compress2((Bytef*)&inteiro[0], &capacidade, (const Bytef*)original.data(), (uLong)original.size(), 6);
            EXPECT_LT(com[i].second.comprimido.size(), capacidade + capacidade / 100 + 64);
        }
    }
}

static bool falharBlocos(size_t, size_t tamanho) { return tamanho >= TAMANHO_BLOCO_DEFLATE; }

// Without memory for the blocks the zip library deflates each file itself, still
// streamed: the same entries, the usual allocation failure in the data log.
TEST(PacoteZip, SemMemoriaParaOsBlocosOZipAindaSaiInteiro) {
    escreverPasta();
    falharAlocacoes(falharBlocos);
    adicionarAoZip("vxe.zip");
    restaurarChamadas();
    EXPECT_GE(contarNoLogDados("falha ao alocar memoria"), 1);
    EXPECT_EQ(contarNoLogDados("Error closing zip file"), 0);
    EXPECT_EQ(system("unzip -tqq vxe.zip"), 0);
    auto lidas = lerZip("vxe.zip");
    size_t conferidas = 0;
    for (const auto& e : lidas) {
        for (const auto& a : arquivosDaPasta()) {
            if (a.first != e.first) continue;
            EXPECT_TRUE(e.second.conteudo == a.second) << e.first;
            conferidas++;
        }
        EXPECT_EQ(e.second.metodo, ZIP_CM_DEFLATE) << e.first;
    }
    EXPECT_EQ(conferidas, arquivosDaPasta().size());
}

static std::string inflarCru(const std::string& comprimido) {
    z_stream z = {};
    inflateInit2(&z, -MAX_WBITS);
    std::string saida;
    z.next_in = (Bytef*)comprimido.data();
    z.avail_in = (uInt)comprimido.size();
    char bloco[65536];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = (Bytef*)bloco;
        z.avail_out = sizeof bloco;
        r = inflate(&z, Z_NO_FLUSH);
        saida.append(bloco, sizeof bloco - z.avail_out);
    }
    EXPECT_EQ(r, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    return saida;
}

static void acrescentar(const std::string& caminho, const std::string& texto) {
    FILE* f = fopen(caminho.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    fwrite(texto.data(), 1, texto.size(), f);
    fclose(f);
}

// A log still being written is packed as it stood when its entry began: what is
// appended afterwards, before or while it is read, stays out, and the CRC and sizes
// handed to the library are those of the bytes packed.
TEST(PacoteZip, LogQueCresceEntraComoEstavaNoInicioDaEntrada) {
    struct Caso {
        const char* nome;
        bool comCompressor;
        bool abertoAntes;
    };
    const Caso casos[] = {
        {"deflate em blocos, aberto na listagem", true, true},
        {"deflate em blocos, aberto no inicio da entrada", true, false},
        {"deflate da biblioteca", false, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string caminho = "crescendo.data";
        const std::string inicial = textoDeLog(5 * TAMANHO_BLOCO_DEFLATE + 99, 6);
        escreverArquivo(caminho, inicial);
        int erro = 0;
        zip_t* zip = zip_open("rascunho.zip", ZIP_CREATE | ZIP_TRUNCATE, &erro);
        ASSERT_NE(zip, nullptr);
        CompressorDeflate* compressor = caso.comCompressor ? criarCompressorDeflate(6, 3) : nullptr;
        FILE* aberto = caso.abertoAntes ? platAbrirArquivo(caminho.c_str(), "rb") : nullptr;
        if (!caso.abertoAntes) acrescentar(caminho, "antes da entrada, conta\n");
        const std::string comeco = lerArquivo(caminho);
        zip_source_t* fonte = fonteDeArquivoZip(zip, caminho.c_str(), aberto, compressor);
        ASSERT_NE(fonte, nullptr);
        zip_stat_t st;
        ASSERT_EQ(zip_source_stat(fonte, &st), 0);  // the entry begins
        EXPECT_EQ(st.size, comeco.size());
        acrescentar(caminho, textoDeLog(3 * TAMANHO_BLOCO_DEFLATE, 7));
        ASSERT_EQ(zip_source_open(fonte), 0);
        std::string lido;
        char bloco[8192];
        zip_int64_t n;
        while ((n = zip_source_read(fonte, bloco, sizeof bloco)) > 0) {
            lido.append(bloco, (size_t)n);
            if (lido.size() == sizeof bloco) acrescentar(caminho, textoDeLog(TAMANHO_BLOCO_DEFLATE, 8));
        }
        EXPECT_EQ(n, 0);
        zip_source_close(fonte);
        ASSERT_EQ(zip_source_stat(fonte, &st), 0);
        EXPECT_EQ(st.size, comeco.size());
        if (caso.comCompressor) {
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
            EXPECT_EQ(st.comp_size, lido.size());
            EXPECT_EQ(st.crc, (uint32_t)crc32(0, (const Bytef*)comeco.data(), (uInt)comeco.size()));
            EXPECT_TRUE(inflarCru(lido) == comeco);
        } else {
            EXPECT_TRUE(lido == comeco);
        }
        zip_source_free(fonte);
        zip_discard(zip);
        liberarCompressorDeflate(compressor);
    }
}
