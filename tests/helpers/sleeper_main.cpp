// A program that does nothing but wait: the tests copy it under the name of a program whose
// caches must not move while it runs, start it and end it.

#include <chrono>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::stoi(argv[1]) : 60;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}
