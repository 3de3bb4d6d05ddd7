/* Backslashes carry A0's body through "#if 0", so A1 and A2 stay undefined. */
#define A0 \
#define A1 \
#define A2(x) \
  (x + A1) \
#if 0
#define B \
A0 A2(1)
#endif
A2(3)
