// Adds the certificate of a PEM file to the local machine's ROOT store, as an
// administrator's certificate import does: the integration tests under Wine make a CA
// of their own one that the system trusts.
//
//     importar_ca_raiz.exe FILE
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

// Takes the PEM text whole into memory, decodes it to DER and hands the bytes to the store. The
// exit code tells how it went: 2 for wrong arguments, 1 for a step that failed, with its reason on
// stderr, and 0 only once the certificate is in.
static bool lerTudo(const char* caminho, std::string& conteudo) {
    FILE* arquivo = fopen(caminho, "rb");
    if (!arquivo) return false;
    char bloco[4096];
    size_t n;
    while ((n = fread(bloco, 1, sizeof bloco, arquivo)) > 0) conteudo.append(bloco, n);
    fclose(arquivo);
    return true;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: importar_ca_raiz FILE\n");
        return 2;
    }
    std::string pem;
    if (!lerTudo(argv[1], pem)) {
        fprintf(stderr, "importar_ca_raiz: cannot read %s\n", argv[1]);
        return 1;
    }
    DWORD tamanho = 0;
    // A null output buffer asks only for the decoded size; the flag requires the BEGIN and END
    // lines, so bare base64 is refused here.
    if (!CryptStringToBinaryA(pem.data(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER, nullptr, &tamanho, nullptr,
                              nullptr)) {
        fprintf(stderr, "importar_ca_raiz: no PEM certificate in %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::vector<BYTE> der(tamanho);
    // On entry tamanho is the buffer's capacity, on return the bytes written, which is the length
    // passed on to the store.
    if (!CryptStringToBinaryA(pem.data(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER, der.data(), &tamanho, nullptr,
                              nullptr)) {
        fprintf(stderr, "importar_ca_raiz: the PEM of %s does not decode (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    HCERTSTORE raiz = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (!raiz) {
        fprintf(stderr, "importar_ca_raiz: the machine's ROOT store does not open (error %lu)\n", GetLastError());
        return 1;
    }
    // Replacing an existing copy lets the same certificate be imported again without an error.
    BOOL adicionado = CertAddEncodedCertificateToStore(raiz, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                                       tamanho, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    // Taken before the store is closed, as that call may change the last error.
    DWORD erro = adicionado ? 0 : GetLastError();
    CertCloseStore(raiz, 0);
    if (!adicionado) {
        fprintf(stderr, "importar_ca_raiz: the certificate was not added (error %lu)\n", erro);
        return 1;
    }
    return 0;
}
