import { createBrowserRouter, Navigate, type RouteObject } from 'react-router-dom';
import { ComingSoon } from '../views/ComingSoon';
import { sectionViews } from '../views';
import { LoginPage } from '../views/LoginPage';
import { SetupPage } from '../views/SetupPage';
import { ZoneView } from '../views/ZoneView';
import { AppFrame } from './AppFrame';
import { RequireSignIn } from './RequireSignIn';
import { sections } from './sections';

const sectionRoutes: RouteObject[] = sections.map((section) => {
  const View = sectionViews[section.path];
  return {
    path: section.path,
    element: View ? <View /> : <ComingSoon title={section.title} summary={section.summary} />,
  };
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
          { index: true, element: <Navigate to="/dashboard" replace /> },
          ...sectionRoutes,
          { path: '/zones/:id', element: <ZoneView /> },
          { path: '*', element: <Navigate to="/dashboard" replace /> },
        ],
      },
    ],
  },
];

export function createRouter() {
  return createBrowserRouter(routes);
}
