/*
 * Program entry that goes straight to Halt with exit code 0.
 */
#include "base/exit_chain.h"

int main(int argc, char** argv) {
  zelnor::Halt(0);
}
