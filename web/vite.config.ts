import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

const apiTarget = process.env.QUORVANE_API ?? 'http://127.0.0.1:8084';

// The service embeds exactly one script, one style sheet and the two variable
// fonts, so the bundle is never split and fonts keep stable, readable names.
export default defineConfig({
  plugins: [react()],
  build: {
    assetsDir: 'assets',
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: (file) => (file.endsWith('.woff2') ? false : undefined),
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: 'assets/app-[hash].js',
        assetFileNames: (asset) => {
          const name = asset.names[0] ?? '';
          if (name.endsWith('.woff2')) return 'fonts/[name][extname]';
          return 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
  server: {
    // During development the API is the running service; the client route
    // /setup itself stays with Vite, only the endpoints below it are proxied.
    proxy: Object.fromEntries(
      ['/api/', '/auth/', '/setup/', '/health'].map((prefix) => [prefix, apiTarget]),
    ),
  },
});
