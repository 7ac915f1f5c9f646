// The success percentage of the rate checks, the same on every processor.
#pragma once

// sucessos / tentativas and that ratio times 100, each step rounded to single
// precision: the percentage, and the ratio in *razao when it is not NULL. The checks
// take its whole part. tentativas > 0.
float porcentagemDeSucesso(int sucessos, int tentativas, float* razao);
