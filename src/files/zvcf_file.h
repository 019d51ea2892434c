// Setup files (.zvcf): the exact text layout, written without ever leaving a
// half-written file behind.
#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <stdexcept>

// Every failure to read, parse or write a setup file.
class ZvcfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void save_zvcf(const QString& path, const nlohmann::ordered_json& data);
nlohmann::ordered_json load_zvcf(const QString& path);
