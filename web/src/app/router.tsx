import { createBrowserRouter, Navigate, type RouteObject } from 'react-router-dom';
import { sectionViews } from '../views';
import { LoginPage } from '../views/LoginPage';
import { SetupPage } from '../views/SetupPage';
import { ApiReferencePage } from '../views/reference/ApiReferencePage';
import { ZonePage } from '../views/zone/ZonePage';
import { AppFrame } from './AppFrame';
import { RequireSignIn } from './RequireSignIn';
import { homePath, sections } from './sections';

// Every section has its view; a section without one is a fault caught here.
const sectionRoutes: RouteObject[] = sections.map((section) => {
  const View = sectionViews[section.path];
  if (!View) throw new Error(`no view for ${section.path}`);
  return { path: section.path, element: <View /> };
});

export const routes: RouteObject[] = [
  { path: '/login', element: <LoginPage /> },
  { path: '/setup', element: <SetupPage /> },
  {
    element: <RequireSignIn />,
    children: [
      {
        element: <AppFrame />,
        children: [
          { index: true, element: <Navigate to={homePath} replace /> },
          ...sectionRoutes,
          { path: '/zones/:id', element: <ZonePage /> },
          { path: '/api-reference', element: <ApiReferencePage /> },
          { path: '*', element: <Navigate to={homePath} replace /> },
        ],
      },
    ],
  },
];

export function createRouter() {
  return createBrowserRouter(routes);
}
