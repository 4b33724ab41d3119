import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The desktop shell embeds ui/dist as it is: one page, one script, one style
// sheet and the two SVG images at the root. Everything is bundled into a
// single chunk so the shell never has to serve lazily loaded parts.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/unit/**/*.test.ts", "tests/component/**/*.test.tsx"],
    setupFiles: ["tests/support/setup.ts"],
    restoreMocks: true,
    // Component tests render whole views; on a busy two-core machine the default 5 s is too tight.
    testTimeout: 30000,
  },
});
