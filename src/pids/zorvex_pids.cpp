// PID catalogue data and the mask decoder (bit order of SAE J1979: the most
// significant bit of the first data byte is the lowest PID of the range).
#include "pids/zorvex_pids.h"

#include <limits>

const std::array<PIDInfo, 19> PIDS = {{
    {14, 1, "Avanço de Ignição"},
    {6, 1, "Ajuste do Combustível - Curto Prazo"},
    {7, 1, "Ajuste do Combustível - Longo Prazo"},
    {4, 1, "Carga do Motor"},
    {47, 1, "Nível de Combustível"},
    {82, 1, "Percentual de Etanol"},
    {17, 1, "Posição da Borboleta"},
    {51, 1, "Pressão Barométrica"},
    {35, 2, "Pressão da Linha de Combustível"},
    {11, 1, "Pressão de Admissão"},
    {12, 2, "Rotação do Motor"},
    {20, 2, "Sonda Lambda / Oxigênio"},
    {70, 1, "Temperatura Ambiente"},
    {15, 1, "Temperatura do Ar de Admissão"},
    {60, 2, "Temperatura do Catalisador"},
    {5, 1, "Temperatura do Líquido de Arrefecimento"},
    {92, 1, "Temperatura do Óleo do Motor"},
    {13, 1, "Velocidade do Veículo"},
    {16, 2, "Vazão do MAF"},
}};

const std::set<int> ARC_ONLY_PIDS = {11, 12, 20};

std::set<int> decode_pid_mask(std::uint64_t mask, int base_pid) {
    std::set<int> pids;
    for (int i = 0; i < 32; ++i) {
        const long long pid = static_cast<long long>(base_pid) + i;
        if (pid > std::numeric_limits<int>::max())
            break;
        if (mask & (std::uint64_t{1} << (31 - i)))
            pids.insert(static_cast<int>(pid));
    }
    return pids;
}
