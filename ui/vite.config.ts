import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";

/**
 * The application's chunk is fetched while the page is still parsed, rather than only once the
 * first script asks for it: by then the first script's start-up requests keep the shell busy.
 */
function preloadApplication(): Plugin {
  return {
    name: "corvell-preload-application",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const chunk = Object.values(context.bundle ?? {}).find(
          (output) => output.type === "chunk" && output.facadeModuleId?.endsWith("/src/boot.tsx"),
        );
        if (!chunk) throw new Error("the application's chunk (src/boot.tsx) is missing from the build");
        return [{ tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href: `/${chunk.fileName}` }, injectTo: "head" }];
      },
    },
  };
}

// The desktop shell embeds ui/dist as it is (every file under it, served from the
// app's own origin): one page, one style sheet, the two SVG images at the root and
// the scripts: a small first script (src/main.ts) that sends the start-up requests,
// the application it loads, and the chunks of the views the first screen does not
// show (src/views/deferred.ts), loaded after the first screen is drawn. The page
// names the application's chunk for preloading (preloadApplication).
export default defineConfig({
  plugins: [react(), preloadApplication()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    rolldownOptions: {
      output: {
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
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
