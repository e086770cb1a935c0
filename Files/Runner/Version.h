#pragma once
// The runner's version: the numbers the start-up banner and "--version" show.

constexpr int kRunnerVersionMajor = 1;
constexpr int kRunnerVersionMinor = 0;
constexpr int kRunnerVersionBuild = 999;
constexpr int kRunnerVersionRevision = 32908;
